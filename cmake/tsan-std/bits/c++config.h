// The C++ library's configuration as the ThreadSanitizer build sees it (found before the library's
// own through -isystem). GCC 12's ThreadSanitizer sees no pthread_mutex_clocklock nor
// pthread_rwlock_clock*lock, which the timed locks call for their steady-clock limits: every lock
// taken with a limit would look unheld, and every state it guards raced. Without these two, the
// timed locks wait with pthread_mutex_timedlock and pthread_rwlock_timed*lock, which it sees.
#include_next <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
