// SPDX-License-Identifier: MIT
// Private events of the main window. The numbers are the window's message
// numbers, so logs and tests speak of the same values.
#pragma once

#include <QEvent>

namespace cut_ui {

inline constexpr int kEventRefreshPlayButton = 0x8040;  // preview animation stopped
inline constexpr int kEventProgressReset = 0x8041;      // send thread
inline constexpr int kEventProgress = 0x8042;           // send thread, value 0..100
inline constexpr int kEventSendFinished = 0x8043;       // send thread, success flag
inline constexpr int kEventToolSettingsChanged = 0x8044;        // sidebar
inline constexpr int kEventConnectionSettingsChanged = 0x8045;  // sidebar, colour panel
inline constexpr int kEventBringToFront = 0x8046;       // after showing
inline constexpr int kEventLoadPreview = 0x8047;        // after creation
inline constexpr int kEventRebuildFinished = 0x8048;    // a conversion beside the window ended

// An event of one of the types above carrying an integer (progress percent,
// success flag); 0 when the event has no parameter.
class ValueEvent : public QEvent {
public:
    ValueEvent(int type, int value = 0) : QEvent(static_cast<QEvent::Type>(type)), value_(value) {}
    int Value() const { return value_; }

private:
    int value_;
};

}  // namespace cut_ui
