#include "text/encoding.hpp"
