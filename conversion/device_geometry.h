// SPDX-License-Identifier: MIT
#pragma once

namespace cut_core {

// Where a job lies on the cutter, as the host's engine configuration puts it:
// 40 device units to the millimetre, and the engine's default orientation,
// which swaps the axes: device x (the direction the media feeds) runs along
// the job's y, device y along the job's x. Everything in the host that turns
// millimetres into device units, or shows device texts as the job was drawn,
// takes it from here.
struct DeviceGeometry {
    double unitsPerMm = 40.0;
    bool swapsAxes = true;
};

inline constexpr DeviceGeometry kHostDeviceGeometry{};

}  // namespace cut_core
