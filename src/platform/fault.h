// Fault injection for tests: make the Nth call of a kind fail, so that every
// failure path of a save can be walked. The module calls FaultFires at each
// fault point; its own answers false. Only the test programs define the
// rest, with a FaultFires that fires (tests/support/fault_injection.cpp).
#pragma once

namespace zel {

// One counter per kind. AnyAlloc counts every allocation of the three
// allocation kinds, AnyFileOp every create, write, seek, close and replace,
// so that a sweep can fail "the Nth operation" whatever it is.
enum class Fault {
  MemAlloc,
  HeapAlloc,
  ScratchAlloc,
  FileWrite,
  FileClose,
  FileCreate,
  FileSeek,
  FileReplace,
  AnyAlloc,
  AnyFileOp,
};

// The next `after` calls of that kind succeed, the one after fails; -1 disarms.
void InjectFault(Fault kind, int after);
void DisarmAllFaults();
// Consumes one call of that kind (and of its group); true when it is to fail.
bool FaultFires(Fault kind);
// Calls of that kind since the last ResetFaultCounts (for sweeps that must
// know when they have walked every call).
int FaultCount(Fault kind);
void ResetFaultCounts();

}  // namespace zel
