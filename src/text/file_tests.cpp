#include "text/file_tests.hpp"
