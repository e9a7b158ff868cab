// SPDX-License-Identifier: MIT
// Every message box, question and file dialog of the interface goes through
// an IPresenter, so tests answer them and nothing blocks an automated run.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace cut_ui {

class IPresenter {
public:
    enum class Icon { Error, Warning, Question, Information };
    virtual ~IPresenter() = default;
    // A box with an OK button and the "Ormel Cut" caption of the current
    // language; `owner` may be null (owner-less box).
    virtual void ShowMessage(QWidget* owner, const QString& text, Icon icon) = 0;
    // A question box with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& text) = 0;
    // The save dialog: suggested file name, filter text, default suffix; it asks
    // before overwriting. Nothing when the user cancels.
    virtual std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& fileName, const QString& filter,
                                                  const QString& defaultSuffix) = 0;
    // A line of text (a preset's name), starting as `initial`; nothing when
    // the user cancels. Presenters that cannot ask answer nothing.
    virtual std::optional<QString> AskText(QWidget* owner, const QString& prompt, const QString& initial);
    // The open dialog for one existing file; nothing when the user cancels
    // (and from presenters that never show dialogs).
    virtual std::optional<QString> ChooseOpenFile(QWidget* /*owner*/, const QString& /*title*/,
                                                  const QString& /*filter*/) {
        return std::nullopt;
    }
};

// The real dialogs (QMessageBox, QFileDialog).
class DialogPresenter : public IPresenter {
public:
    void ShowMessage(QWidget* owner, const QString& text, Icon icon) override;
    bool AskYesNo(QWidget* owner, const QString& text) override;
    std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& fileName, const QString& filter,
                                          const QString& defaultSuffix) override;
    std::optional<QString> AskText(QWidget* owner, const QString& prompt, const QString& initial) override;
    std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& title, const QString& filter) override;

    // Where the next open or save dialog starts: the folder of the last file
    // chosen in either ("" before any: the working folder).
    const QString& LastFolder() const { return lastFolder_; }

private:
    std::optional<QString> Chosen(const QString& file);

    QString lastFolder_;
};

// The process-wide real presenter.
IPresenter& DefaultPresenter();

}  // namespace cut_ui
