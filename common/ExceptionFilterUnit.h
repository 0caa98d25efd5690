#pragma once
// The expected-exception filter. Exceptions of the kinds the programs meet in ordinary
// use (data entry, database, socket, printer, parsing, file creation and opening,
// memory, conversion) that nothing caught are shown as a plain error box and marked
// handled; every other exception goes on to the crash reporter's report.
#include <exception>

// The filter: an absent exception or one of another kind leaves handled untouched.
void HandleExpectedException(const std::exception* exception, bool& handled);

// Registers the filter with the crash reporter at program start, before any form is
// created: run in the main thread where possible, priority 0 (before any report is
// compiled). A second call does nothing.
void RegisterExpectedExceptionFilter();
