// The one translation unit that compiles Asio and Beast themselves.
#include "prelude.h"
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
