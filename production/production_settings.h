// SPDX-License-Identifier: MIT
// The production tab's choices kept per user under "\\Production": gap,
// media width, weeding, passes and the test cut's place. How many copies and
// where to cut from belong to one job and are never stored, so a new job
// never starts by cutting several times.
#pragma once

#include "production/presets.h"
#include "production/production_job.h"

namespace cut_core {
class ISettingsStore;
}

namespace cut_core::production {

// Readers keep the given values for anything missing or out of range.
void LoadProductionSettings(ISettingsStore& store, ProductionOptions& options);
// Writes the stored values of `options`; with `before` (what was read or last
// written) only those that differ.
bool SaveProductionSettings(ISettingsStore& store, const ProductionOptions& options,
                            const ProductionOptions* before = nullptr);

// Whether the window last showed its production tab ("\\UI", "ProductionTab");
// "ActiveTab" keeps naming one of the first three tabs.
bool LoadProductionTabShown(ISettingsStore& store);
bool SaveProductionTabShown(ISettingsStore& store, bool shown);

// The media width a run uses: the stored one, else the family's, else the default.
double StoredMediaWidth(ISettingsStore& store, const FamilyProfile& family);

}  // namespace cut_core::production
