// The peers of the vector benchmarks: each routine written as the plain loop a caller would
// otherwise write, compiled at -O3 (peer_loops_bench.cpp) with the tree's baseline flags.
#pragma once

#include <cstddef>

#include "primitives/vsp_types.h"

namespace peer {

void set64f(double value, double* dst, size_t len);
void set64fc(Vsp64fc value, Vsp64fc* dst, size_t len);
void clear8u(unsigned char* dst, size_t len);
void mul64fc(const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* dst, size_t len);
void mulAccumulate64fc(const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* srcDst, size_t len);
void conj64fc(Vsp64fc* srcDst, size_t len);
void magSquared64fc(const Vsp64fc* src, double* dst, size_t len);
void scale64f(double value, double* srcDst, size_t len);

}  // namespace peer
