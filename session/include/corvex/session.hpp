// Umbrella header of corvex_session, the suite session library.
#pragma once

#include "corvex/session/result.hpp"
#include "corvex/session/types.hpp"
#include "corvex/session/store.hpp"
#include "corvex/session/lock.hpp"
#include "corvex/session/ipc.hpp"
#include "corvex/session/watch.hpp"
