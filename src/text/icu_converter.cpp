/*
 * Ties an ICU converter's lifetime to a unique_ptr, which skips the closer when the pointer is
 * null.
 */
#include "text/icu_converter.hpp"

#include <unicode/ucnv.h>

namespace upm::text {

void ConverterCloser::operator()(UConverter* converter) const { ucnv_close(converter); }

ConverterPtr open_converter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) return nullptr;
    return converter;
}

}  // namespace upm::text
