#include "text/text.hpp"
