#pragma once
// The program's name as every line it writes on standard error begins: "morvik" unless the
// program set its own (morvik-render) first thing.
const char* program_name();
void set_program_name(const char* name);
