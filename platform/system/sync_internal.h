// What the wait functions need of the objects they wait on: the objects
// of this area and the spooler's change notifications derive from
// Waitable. Not for driver code.
#pragma once

#include "platform/system/files.h"

namespace platform {

class ZD_EXPORT Waitable : public HandleObject {
 public:
  // Takes the signalled state (an auto-reset event is reset, a mutex is
  // owned): 1 taken, 2 taken as abandoned, 0 not signalled.
  virtual int Acquire() = 0;
  // Gives back what Acquire took, for a wait on all objects that could not
  // take them all.
  virtual void Undo() {}
  // The state can change in another process: waits look again every few
  // milliseconds.
  virtual bool CrossProcess() const { return false; }
};

// Wakes the waits of this process: a signalled state changed.
void NotifyWaiters();

}  // namespace platform
