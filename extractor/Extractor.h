#pragma once
// The self-extracting program: unpacks the archive that follows its own image in its file
// into the current directory, asking before it replaces an existing entry. Ends with exit
// code 0 when every member was unpacked or declined, 1 after the first error.
[[noreturn]] void RunExtractor();
