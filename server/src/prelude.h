#pragma once
// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>,
// so <utility> comes first, in a block of its own that include sorting leaves alone.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
