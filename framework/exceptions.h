#pragma once
// Exceptions of the program: every failure carries a message text, and every class knows its own name
// (some messages quote the class name).
#include <cstdarg>
#include <stdexcept>
#include <string>

namespace quorel {

// printf-style formatting into a std::string (C locale numbers).
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* pattern, va_list args);

// Base of all the program's exceptions: a message text and the class name.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
};

// QUOREL_EXCEPTION(EName, Base) declares a class EName derived from Base whose ClassName() is "EName".
#define QUOREL_EXCEPTION(Name, Base)                                        \
  class Name : public Base {                                                \
  public:                                                                   \
    using Base::Base;                                                       \
    const char* ClassName() const override { return #Name; }                \
  }

QUOREL_EXCEPTION(EStreamError, Exception);
QUOREL_EXCEPTION(EReadError, EStreamError);
QUOREL_EXCEPTION(EWriteError, EStreamError);
QUOREL_EXCEPTION(EFOpenError, EStreamError);
QUOREL_EXCEPTION(EFCreateError, EStreamError);
QUOREL_EXCEPTION(EInvalidGraphic, Exception);
QUOREL_EXCEPTION(EConvertError, Exception);
QUOREL_EXCEPTION(EOutOfMemory, Exception);
QUOREL_EXCEPTION(EPrinter, Exception);
// No printer queue is installed and no file was chosen: nothing is wrong with a printer, there is none.
QUOREL_EXCEPTION(ENoPrinter, EPrinter);

}  // namespace quorel
