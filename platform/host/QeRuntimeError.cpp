// Exception of the host's reference-counted pointer.
#include "QeRuntimeError.h"

QeRuntimeError::QeRuntimeError(const std::string& text) : m_strText(text) {}

QeRuntimeError::QeRuntimeError(const char* const& text) : m_strText(text != nullptr ? text : "") {}

QeRuntimeError::~QeRuntimeError() noexcept {}

// The text given at construction.
const char* QeRuntimeError::what() const noexcept
{
    return m_strText.c_str();
}
