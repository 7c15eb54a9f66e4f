#pragma once

#include "qcore.pb.h"

namespace wendrake::devcore {

// A real HTTP GET, blocking the calling thread; needs a Qt application object.
// Header names are given in lower case.
qcore::FetchUrlResponse fetchUrl(const qcore::FetchUrlRequest &request);

} // namespace wendrake::devcore
