// transforms/: depth conversion, quantising and scaling; none sees writers/.
// What the pipeline calls: depth conversion (depth.h) and scaling (scale.h).
#pragma once
#include "transforms/depth.h"
#include "transforms/scale.h"
