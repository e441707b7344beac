// The vector signal-processing library: everything a caller outside the library includes.
#pragma once

#include "primitives/aligned_memory.h"
#include "primitives/complex_mul.h"
#include "primitives/copy.h"
#include "primitives/cpu_features.h"
#include "primitives/fill.h"
#include "primitives/move.h"
#include "primitives/power_scale.h"
#include "primitives/version.h"
#include "primitives/vmath/vmath.h"
#include "primitives/vsp_types.h"
