// The version facts of the executable, for the resource script.
#pragma once

#define LETTRIMO_VERSION_BINARY 1, 0, 0, 0
#define LETTRIMO_VERSION_TEXT "1.00"
#define LETTRIMO_PRODUCT_NAME "Lettrimo"
#define LETTRIMO_INTERNAL_NAME "Lettrimo"
#define LETTRIMO_ORIGINAL_FILENAME "Lettrimo.exe"
// Spanish (Spain), UTF-16: the record's one translation and its string table.
#define LETTRIMO_LANGUAGE 0x0C0A
#define LETTRIMO_CODEPAGE 0x04B0
#define LETTRIMO_STRING_TABLE "0C0A04B0"
