// SPDX-License-Identifier: MIT
#include "ui/panels/connection_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

#include "comm/com_comm.h"
#include "config/stored_settings.h"
#include "comm/usb_comm.h"
#include "conversion/vendor/vendor_adapter.h"
#include "ui/common/ui_events.h"
#include "ui/panels/tool_settings_model.h"
#include "ui/texts.h"

namespace cut_ui {

namespace {

using cut_core::TextKey;

// Both helpers read the text of a key; LabelText adds the trailing colon, while Tr gives the bare
// text used for list items and accessible names.
QString Tr(TextKey key) { return QString::fromStdString(cut_core::Text(key)); }
QString LabelText(TextKey key) { return QString::fromStdString(cut_core::LabelWithColon(cut_core::Text(key))); }

// The lists' items, in the order of the stored settings' numbers.
constexpr TextKey kPortTypes[] = {TextKey::PortTypeUsb, TextKey::PortTypeCom, TextKey::PortTypeTcp};
constexpr TextKey kFlowControls[] = {TextKey::FlowNone, TextKey::FlowHardware, TextKey::FlowSoftware};

// Matched against the stored rate as decimal text; a stored rate missing here, such as 4800,
// leaves the list without a selection, which GetConnectionSettings reads as 9600.
const char* const kBaudRates[] = {"9600", "19200", "38400", "57600", "115200"};

// The leading decimal digits, saturating instead of wrapping; none read as 0.
std::uint32_t DecimalNumber(const QString& text) {
    // A 64-bit sum cannot overflow before the clamp, since it is at most 0xFFFFFFFF * 10 + 9; so
    // "70000000000" gives 4294967295, "8080x" gives 8080, and "" or "x1" gives 0.
    std::uint64_t value = 0;
    for (QChar c : text) {
        // Only ASCII digits count; the first other character ends the number.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = std::min<std::uint64_t>(value * 10 + (c.unicode() - '0'), 0xFFFFFFFFull);
    }
    return static_cast<std::uint32_t>(value);
}

// Refills `box` and selects `stored` ignoring case; the first entry when
// nothing is stored, none when the stored one is absent.
void FillDeviceList(QComboBox* box, const std::vector<std::string>& items, const std::string& stored) {
    // Clearing and refilling emit currentIndexChanged; callers hold filling_ so these intermediate
    // selections are not saved.
    box->clear();
    for (const std::string& item : items) box->addItem(QString::fromStdString(item));
    if (stored.empty()) {
        // Nothing stored: take the first device, or index -1 when the system reports none.
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        return;
    }
    const QString wanted = QString::fromStdString(stored);
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    // The first case-insensitive match wins; with none, the box keeps index -1 instead of showing
    // some other device as if it were the stored one.
    box->setCurrentIndex(found);
}

// Builds a label-plus-control row: the label gets 2 parts of the width and the control 3, the
// control is reparented into the row, and the new label is handed back through `label` for texts
// and buddies.
QWidget* Row(QWidget* parent, QLabel*& label, QWidget* control) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(row);
    layout->addWidget(label, 2);
    control->setParent(row);
    layout->addWidget(control, 3);
    return row;
}

}  // namespace

// The order matters: settings_ is read before FillControls uses it, the controls must exist before
// filling, ApplyTexts renames list items that FillControls added, and LayoutRows needs the
// selected port type.
ConnectionPanel::ConnectionPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                                 const cut_core::PluginConfig& config, const QFont& font)
    : QWidget(parent), eventTarget_(eventTarget), context_(context) {
    setObjectName(kObjectName);
    setFont(font);
    tcpOffered_ = config.hasTcpIp;
    // The device type group exists only for the client whose name maps to kClientToleno; for any
    // other client IsDieCutter is always false.
    deviceTypeShown_ = cut_core::ClientIdFromName(config.clientname) == cut_core::kClientToleno;
    settings_ = cut_core::StoredConnectionSettings(StoreOrEmpty(context_.settings), config);
    BuildControls();
    FillControls();
    ApplyTexts();
    LayoutRows();
}

ConnectionPanel::~ConnectionPanel() {
    // Children losing focus while they are torn down must not save.
    filling_ = true;
}

// Each control is made without a parent and adopted by its Row, which becomes a child of this
// panel.
void ConnectionPanel::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    portType_ = new QComboBox;
    layout->addWidget(Row(this, portTypeLabel_, portType_));
    hardwareIds_ = new QComboBox;
    hardwareRow_ = Row(this, hardwareLabel_, hardwareIds_);
    layout->addWidget(hardwareRow_);
    comPorts_ = new QComboBox;
    comRow_ = Row(this, comLabel_, comPorts_);
    layout->addWidget(comRow_);
    baudRates_ = new QComboBox;
    baudRow_ = Row(this, baudLabel_, baudRates_);
    layout->addWidget(baudRow_);
    flowControl_ = new QComboBox;
    flowRow_ = Row(this, flowLabel_, flowControl_);
    layout->addWidget(flowRow_);
    host_ = new QLineEdit;
    hostRow_ = Row(this, hostLabel_, host_);
    layout->addWidget(hostRow_);
    port_ = new QLineEdit;
    // Digits only and at most 10 of them, so text like 9999999999 can still exceed 32 bits;
    // DecimalNumber saturates it to 4294967295.
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));
    port_->setMaxLength(10);
    portRow_ = Row(this, portLabel_, port_);
    layout->addWidget(portRow_);
    refresh_ = new QPushButton(this);
    layout->addWidget(refresh_);

    deviceType_ = new QGroupBox(this);
    auto* group = new QVBoxLayout(deviceType_);
    vinyl_ = new QRadioButton(deviceType_);
    die_ = new QRadioButton(deviceType_);
    group->addWidget(vinyl_);
    group->addWidget(die_);
    // The button group, owned by the panel, makes the two radios mutually exclusive.
    auto* radios = new QButtonGroup(this);
    radios->addButton(vinyl_);
    radios->addButton(die_);
    layout->addWidget(deviceType_);

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLabel_ = new QLabel(statusRow);
    statusValue_ = new QLabel(statusRow);
    statusValue_->setWordWrap(true);
    statusLayout->addWidget(statusLabel_);
    statusLayout->addWidget(statusValue_, 1);
    layout->addWidget(statusRow);
    layout->addStretch(1);

    const std::pair<QWidget*, int> ids[] = {
        {portType_, kPortTypeList},  {hardwareIds_, kHardwareIdList},  {comPorts_, kComPortList},
        {baudRates_, kBaudRateList}, {flowControl_, kFlowControlList}, {host_, kHostEdit},
        {port_, kPortEdit},          {refresh_, kRefreshButton},       {vinyl_, kVinylCutterRadio},
        {die_, kDieCutterRadio}};
    // Control(id) finds widgets by this property.
    for (const auto& [widget, id] : ids) widget->setProperty("controlId", id);
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{portTypeLabel_, portType_},
                                       {hardwareLabel_, hardwareIds_},
                                       {comLabel_, comPorts_},
                                       {baudLabel_, baudRates_},
                                       {flowLabel_, flowControl_},
                                       {hostLabel_, host_},
                                       {portLabel_, port_},
                                       {statusLabel_, statusValue_}}) {
        // A label's mnemonic then moves focus to its field.
        label->setBuddy(field);
    }

    // The port type also decides which rows show, so the layout is redone before saving; while
    // filling, neither happens.
    connect(portType_, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        LayoutRows();
        OnChanged();
    });
    for (QComboBox* box : {hardwareIds_, comPorts_, baudRates_, flowControl_}) {
        // OnChanged checks filling_ itself, so programmatic refills of these lists do not save.
        connect(box, &QComboBox::currentIndexChanged, this, &ConnectionPanel::OnChanged);
    }
    for (QRadioButton* radio : {vinyl_, die_})
        connect(radio, &QRadioButton::clicked, this, &ConnectionPanel::OnChanged);
    connect(refresh_, &QPushButton::clicked, this, [this] {
        // RefreshDeviceLists suppresses saves while it refills, so one save follows for whatever
        // selection the new lists produced.
        RefreshDeviceLists();
        OnChanged();
    });
    // Host and port are stored when the user leaves them, not per keystroke.
    host_->installEventFilter(this);
    port_->installEventFilter(this);
}

void ConnectionPanel::FillControls() {
    // Held for the whole fill so each clear, addItem and setCurrentIndex below does not save
    // half-filled controls.
    filling_ = true;
    portType_->clear();
    for (TextKey key : kPortTypes) {
        // TCP is last, so leaving it out keeps USB at 0 and COM at 1, matching the stored numbers.
        if (key != TextKey::PortTypeTcp || tcpOffered_) portType_->addItem(Tr(key));
    }
    const int type = settings_.portType;
    // A stored type with no item, such as 2 when TCP is not offered, falls back to USB.
    portType_->setCurrentIndex(type >= 0 && type < portType_->count() ? type : 0);

    baudRates_->clear();
    int baudIndex = -1;
    for (int i = 0; i < static_cast<int>(std::size(kBaudRates)); ++i) {
        baudRates_->addItem(QString::fromLatin1(kBaudRates[i]));
        // For example, a stored 115200 selects index 4.
        if (std::to_string(settings_.baudRate) == kBaudRates[i]) baudIndex = i;
    }
    baudRates_->setCurrentIndex(baudIndex);

    flowControl_->clear();
    for (TextKey key : kFlowControls) flowControl_->addItem(Tr(key));
    // Out of range leaves no selection; GetConnectionSettings then keeps the stored value rather
    // than writing -1.
    flowControl_->setCurrentIndex(settings_.flowControl >= 0 && settings_.flowControl <= 2 ? settings_.flowControl
                                                                                           : -1);

    host_->setText(QString::fromStdString(settings_.tcpHost));
    port_->setText(QString::number(settings_.tcpPort));

    bool dieCutter = false;
    // dieCutter starts false and is read through LoadMachineType; it only counts while the device
    // type group is shown.
    cut_core::LoadMachineType(StoreOrEmpty(context_.settings), dieCutter);
    (dieCutter && deviceTypeShown_ ? die_ : vinyl_)->setChecked(true);
    // Baselines for SaveConnectionSettings: the stored machine type and the state last announced,
    // so the first save writes and posts only real changes.
    storedDieCutter_ = dieCutter && deviceTypeShown_;
    announcedDieCutter_ = IsDieCutter();
    filling_ = false;

    // Called after filling_ is cleared; RefreshDeviceLists guards its own refill and restores the
    // flag.
    RefreshDeviceLists();
}

void ConnectionPanel::RefreshDeviceLists() {
    // Saves and restores filling_ rather than clearing it, so a caller that is itself filling
    // stays guarded.
    const bool wasFilling = filling_;
    filling_ = true;
    FillDeviceList(hardwareIds_, cut_core::USBComm::GetAvailableHardwareIds(context_.deviceRoots),
                   settings_.hardwareId);
    FillDeviceList(comPorts_, cut_core::COMComm::GetAvailableCOMPorts(context_.deviceRoots.sysRoot),
                   settings_.comPortName);
    filling_ = wasFilling;
}

// Index 0 shows the USB row, 1 the serial rows, 2 the TCP rows; -1 hides all three groups.
void ConnectionPanel::LayoutRows() {
    const int type = portType_->currentIndex();
    hardwareRow_->setVisible(type == 0);
    for (QWidget* row : {comRow_, baudRow_, flowRow_}) row->setVisible(type == 1);
    for (QWidget* row : {hostRow_, portRow_}) row->setVisible(type == 2);
    deviceType_->setVisible(deviceTypeShown_);
}

cut_core::ConnectionSettings ConnectionPanel::GetConnectionSettings() const {
    // Starts from settings_, so fields this tab does not show, and lists without a valid
    // selection, keep their last read or written values.
    cut_core::ConnectionSettings s = settings_;
    const int type = portType_->currentIndex();
    if (type >= 0 && type < portType_->count()) s.portType = type;
    s.hardwareId = hardwareIds_->currentText().toStdString();
    s.comPortName = comPorts_->currentText().toStdString();
    // No baud selection reads as 9600, e.g. when the stored rate was not in kBaudRates.
    s.baudRate = baudRates_->currentIndex() < 0 ? 9600u : DecimalNumber(baudRates_->currentText());
    const int flow = flowControl_->currentIndex();
    if (flow >= 0 && flow <= 2) s.flowControl = flow;
    s.tcpHost = host_->text().toStdString();
    // An empty port field reads as 0.
    s.tcpPort = DecimalNumber(port_->text());
    return s;
}

void ConnectionPanel::OnChanged() {
    // Drops every change made while controls are being filled or texts applied.
    if (filling_) return;
    SaveConnectionSettings();
}

void ConnectionPanel::SaveConnectionSettings() {
    // `before` is both the baseline for the changed-fields save and the value to restore when that
    // save fails.
    const cut_core::ConnectionSettings before = settings_;
    settings_ = GetConnectionSettings();
    cut_core::ISettingsStore& store = StoreOrEmpty(context_.settings);
    // Only what changed here: another window may have stored the rest since.
    if (!cut_core::SaveConnectionSettingsChanges(store, before, settings_)) settings_ = before;  // tried again next time
    // MachineType is only written while the group is shown and its choice differs;
    // storedDieCutter_ moves only after a successful write, so a failed one is retried on the next
    // change.
    if (deviceTypeShown_ && die_->isChecked() != storedDieCutter_ && cut_core::SaveMachineType(store, die_->isChecked())) {
        storedDieCutter_ = die_->isChecked();
    }
    // Of this tab only the device type changes what is cut.
    if (IsDieCutter() != announcedDieCutter_) {
        announcedDieCutter_ = IsDieCutter();
        // postEvent takes ownership of the heap-allocated event; with no target the change is
        // stored but not announced.
        if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventConnectionSettingsChanged));
    }
}

bool ConnectionPanel::IsDieCutter() const { return deviceTypeShown_ && die_->isChecked(); }

void ConnectionPanel::SetStatusText(const QString& text) {
    // After the first real status, ApplyTexts stops replacing the line with the not-connected
    // text.
    statusIsInitial_ = false;
    statusValue_->setText(text);
}

QString ConnectionPanel::StatusText() const { return statusValue_->text(); }

void ConnectionPanel::ApplyTexts() {
    const bool wasFilling = filling_;
    // Guarded like a fill so renaming items cannot trigger a save.
    filling_ = true;
    portTypeLabel_->setText(LabelText(TextKey::PortType));
    hardwareLabel_->setText(LabelText(TextKey::HardwareId));
    comLabel_->setText(LabelText(TextKey::ComPort));
    baudLabel_->setText(LabelText(TextKey::BaudRate));
    flowLabel_->setText(LabelText(TextKey::FlowControl));
    hostLabel_->setText(LabelText(TextKey::TcpHost));
    portLabel_->setText(LabelText(TextKey::TcpPort));
    // Bounded by both counts: without TCP the list has two items but kPortTypes has three.
    for (int i = 0; i < portType_->count() && i < static_cast<int>(std::size(kPortTypes)); ++i)
        portType_->setItemText(i, Tr(kPortTypes[i]));
    for (int i = 0; i < flowControl_->count() && i < static_cast<int>(std::size(kFlowControls)); ++i)
        flowControl_->setItemText(i, Tr(kFlowControls[i]));
    refresh_->setText(Tr(TextKey::RefreshDevices));
    deviceType_->setTitle(Tr(TextKey::DeviceType));
    vinyl_->setText(Tr(TextKey::VinylCutter));
    die_->setText(Tr(TextKey::DieCutter));
    statusLabel_->setText(LabelText(TextKey::Status));
    // What a screen reader announces for each field: its label, without the colon.
    const std::pair<QWidget*, TextKey> names[] = {
        {portType_, TextKey::PortType},       {hardwareIds_, TextKey::HardwareId},
        {comPorts_, TextKey::ComPort},        {baudRates_, TextKey::BaudRate},
        {flowControl_, TextKey::FlowControl}, {host_, TextKey::TcpHost},
        {port_, TextKey::TcpPort},            {statusValue_, TextKey::Status}};
    for (const auto& [widget, key] : names) widget->setAccessibleName(Tr(key));
    // Only the initial placeholder follows the texts; a status set through SetStatusText keeps its
    // text.
    if (statusIsInitial_) statusValue_->setText(Tr(TextKey::DeviceNotConnected));
    filling_ = wasFilling;
}

QWidget* ConnectionPanel::Control(int id) const {
    // Walks all descendants on each call and returns the first match; widgets without the property
    // read as 0, which no ControlId uses.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property("controlId").toInt() == id) return w;
    }
    return nullptr;
}

bool ConnectionPanel::eventFilter(QObject* watched, QEvent* event) {
    // Host and port save on focus loss; the base filter's result is returned so the edits still
    // receive the event.
    if (event->type() == QEvent::FocusOut && (watched == host_ || watched == port_)) OnChanged();
    return QWidget::eventFilter(watched, event);
}

}  // namespace cut_ui
