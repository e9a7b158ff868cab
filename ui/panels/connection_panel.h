// SPDX-License-Identifier: MIT
// The "Connection Settings" tab: port type and the rows of that port type,
// the device type choice of the die-cutter family and the status line. Every
// change is stored at once and announced with kEventConnectionSettingsChanged.
#pragma once

#include <QWidget>

#include <string>

#include "config/plugin_config.h"
#include "config/settings.h"
#include "ui/common/ui_context.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace cut_ui {

class ConnectionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutConnectionPanel";
    // Values of each control's "controlId" property.
    enum ControlId {
        kPortTypeList = 2100,
        kHardwareIdList = 2101,
        kComPortList = 2102,
        kBaudRateList = 2103,
        kFlowControlList = 2104,
        kHostEdit = 2105,
        kPortEdit = 2106,
        kRefreshButton = 2107,
        kVinylCutterRadio = 2108,
        kDieCutterRadio = 2109,
    };

    ConnectionPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                    const cut_core::PluginConfig& config, const QFont& font);
    ~ConnectionPanel() override;

    // The controls read into a record (the rules of saving).
    cut_core::ConnectionSettings GetConnectionSettings() const;
    // Reads the controls, stores them (and MachineType while the device type
    // group is shown) and posts kEventConnectionSettingsChanged.
    void SaveConnectionSettings();
    bool IsDieCutter() const;
    bool TcpOffered() const { return tcpOffered_; }
    bool DeviceTypeShown() const { return deviceTypeShown_; }
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // Refills the hardware ID and serial port lists from the system.
    void RefreshDeviceLists();
    void ApplyTexts();

    // The control with a "controlId" property of `id` (tests, keyboard paths).
    QWidget* Control(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillControls();
    void LayoutRows();
    void OnChanged();

    QObject* eventTarget_;
    UiContext context_;
    // The shown settings as last read or written: the next save writes only what differs.
    cut_core::ConnectionSettings settings_;
    bool tcpOffered_ = false;
    bool deviceTypeShown_ = false;
    bool filling_ = false;
    bool storedDieCutter_ = false;  // MachineType as read or last written
    bool announcedDieCutter_ = false;  // the device type the window last heard of
    bool statusIsInitial_ = true;

    QLabel* portTypeLabel_ = nullptr;
    QComboBox* portType_ = nullptr;
    QWidget* hardwareRow_ = nullptr;
    QLabel* hardwareLabel_ = nullptr;
    QComboBox* hardwareIds_ = nullptr;
    QWidget* comRow_ = nullptr;
    QLabel* comLabel_ = nullptr;
    QComboBox* comPorts_ = nullptr;
    QWidget* baudRow_ = nullptr;
    QLabel* baudLabel_ = nullptr;
    QComboBox* baudRates_ = nullptr;
    QWidget* flowRow_ = nullptr;
    QLabel* flowLabel_ = nullptr;
    QComboBox* flowControl_ = nullptr;
    QWidget* hostRow_ = nullptr;
    QLabel* hostLabel_ = nullptr;
    QLineEdit* host_ = nullptr;
    QWidget* portRow_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QGroupBox* deviceType_ = nullptr;
    QRadioButton* vinyl_ = nullptr;
    QRadioButton* die_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* statusValue_ = nullptr;
};

}  // namespace cut_ui
