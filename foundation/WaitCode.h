
namespace kestrune {

// Result of a wait with a time-out, shared by events, sockets and every other waiter.
#pragma once

enum WaitCode : int {
  kWaitTimeout = 0,  // nothing happened within the time
  kWaitReady = 1,    // the awaited condition holds
  kWaitError = 2,    // the object cannot be waited on (closed, null, broken)
};

}  // namespace kestrune
