#pragma once
// The printer's character set. Every document selects code table 0 (PC437,
// the table thermal printers start with) and its text is sent in that code
// page, one byte a printed column; a printer shown UTF-8 bytes prints each
// byte as a character of its own ("★" as three).
//
// A character PC437 holds goes out as its byte (accented letters such as
// "é" and "ñ", the box-drawing "─" and "═", "£", "°", "½"). One it lacks gets
// a plain substitute: "★" and "•" print as "*", "₹" as "Rs.", "€" as "EUR",
// typographic quotes and dashes as ' " and -, "…" as "...", other accented
// Latin letters as the letter without its mark; combining marks and
// zero-width characters are dropped, and any other character (another
// script, an emoji) prints as "?". A control character other than LF is not
// text: it goes out as a space, so stored text can never reach the printer
// as a command. An ill-formed UTF-8 sequence prints as "?".
//
// Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace tavolyn::printing {

// The byte the documents select the code page with: ESC t 0.
inline constexpr unsigned char kPc437Table = 0;

// UTF-8 text as PC437 bytes, one byte a column.
std::string encode_pc437(std::string_view utf8);

// PC437 bytes as the UTF-8 text a printer shows for them (bytes below 0x20
// and 0x7F stay as they are). For reading a ticket back.
std::string decode_pc437(std::string_view bytes);

// What `utf8` looks like on paper, as UTF-8: decode_pc437(encode_pc437(t)).
// Previews show it, so that the screen reads as the ticket will.
std::string printable_text(std::string_view utf8);

}  // namespace tavolyn::printing
