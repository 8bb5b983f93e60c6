#pragma once
// Every backend of the rig, and the run type of each DOS: RunOn<Dos::FreeDos> is QemuRun.
// MakeRun<dos>(label) makes one.

#include <string_view>

#include "rig/DosBox.h"
#include "rig/DosBoxX.h"
#include "rig/Qemu.h"

template <Dos D>
struct RunOfDos {
  using Type = QemuRun;
};
template <>
struct RunOfDos<Dos::DosBox> {
  using Type = DosBoxRun;
};
template <>
struct RunOfDos<Dos::DosBoxX> {
  using Type = DosBoxXRun;
};
template <Dos D>
using RunOn = typename RunOfDos<D>::Type;

template <Dos D>
RunOn<D> MakeRun(std::string_view label) {
  if constexpr (std::is_same_v<RunOn<D>, QemuRun>)
    return QemuRun(label, D);
  else
    return RunOn<D>(label);
}
