// SPDX-License-Identifier: MIT
#pragma once

#include "ui/texts.h"

namespace cut_ui {

// Qt's own texts (standard buttons, file dialogs) in `language`: the
// translation Qt ships for it is installed in the application, the one of an
// earlier language taken out. False when Qt's translation is not on this
// system (English needs none).
bool UseQtTranslations(cut_core::Language language);

}  // namespace cut_ui
