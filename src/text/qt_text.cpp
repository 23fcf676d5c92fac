#include "text/qt_text.hpp"
