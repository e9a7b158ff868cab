// SPDX-License-Identifier: MIT
#include "ui/common/presenter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/common/ui_context.h"
#include "ui/texts.h"

namespace cut_ui {
namespace {

// The caption is looked up through cut_core::Text on every call, so a box opened after a language
// change shows that language's program name.
QString Caption() { return QString::fromStdString(cut_core::Text(cut_core::TextKey::ProgramName)); }

QMessageBox::Icon BoxIcon(IPresenter::Icon icon) {
    switch (icon) {
        case IPresenter::Icon::Error: return QMessageBox::Critical;
        case IPresenter::Icon::Warning: return QMessageBox::Warning;
        case IPresenter::Icon::Question: return QMessageBox::Question;
        case IPresenter::Icon::Information: return QMessageBox::Information;
    }
    // Reached only for a value outside the four Icon cases, which then gets a box with no icon.
    return QMessageBox::NoIcon;
}

}  // namespace

void DialogPresenter::ShowMessage(QWidget* owner, const QString& text, Icon icon) {
    // exec runs a modal event loop until the box closes; its result is ignored because OK is the
    // only button.
    QMessageBox box(BoxIcon(icon), Caption(), text, QMessageBox::Ok, owner);
    box.exec();
}

bool DialogPresenter::AskYesNo(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, Caption(), text, QMessageBox::Yes | QMessageBox::No, owner);
    // Any close other than Yes, such as Escape or the window's close button, counts as No.
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DialogPresenter::ChooseSaveFile(QWidget* owner, const QString& fileName, const QString& filter,
                                                       const QString& defaultSuffix) {
    // The dialog starts in lastFolder_, which stays empty until a file has been chosen in either
    // file dialog, so the first dialog opens in the working folder.
    QFileDialog dialog(owner, Caption(), lastFolder_, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(fileName);
    // The dialog asks before overwriting by default; a missing folder cannot be chosen.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog that reports no file is treated like a cancel.
    if (files.isEmpty()) return std::nullopt;
    return Chosen(files.front());
}

// Shared by both file dialogs. An empty name (getOpenFileName's answer on cancel) gives nothing
// and keeps lastFolder_. Otherwise the file's folder is remembered, e.g. "/home/u/jobs/a.plt" sets
// lastFolder_ to "/home/u/jobs".
std::optional<QString> DialogPresenter::Chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(file).absolutePath();
    return file;
}

// The base version ignores its arguments, so a presenter that does not override it never asks.
std::optional<QString> IPresenter::AskText(QWidget*, const QString&, const QString&) { return std::nullopt; }

std::optional<QString> DialogPresenter::AskText(QWidget* owner, const QString& prompt, const QString& initial) {
    QInputDialog dialog(owner);
    dialog.setWindowTitle(Caption());
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An empty line the user accepted is still returned as an answer, distinct from nullopt on
    // cancel.
    return dialog.textValue();
}

std::optional<QString> DialogPresenter::ChooseOpenFile(QWidget* owner, const QString& title, const QString& filter) {
    // The dialog title here is the caller's, not Caption(), and the start folder is shared with
    // the save dialog.
    return Chosen(QFileDialog::getOpenFileName(owner, title, lastFolder_, filter));
}

IPresenter& DefaultPresenter() {
    // A function-local static is built on first use and shared by every context without its own
    // presenter, so they also share one lastFolder_.
    static DialogPresenter presenter;
    return presenter;
}

IPresenter& PresenterOf(const UiContext& context) {
    return context.presenter ? *context.presenter : DefaultPresenter();
}

}  // namespace cut_ui
