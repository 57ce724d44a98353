// platform::json — the JSON reader and writer of the program.
//
//   #include "platform/json/json.hpp"
//   namespace json = platform::json;
//
//   struct Candle {
//       std::int64_t timestamp = 0;
//       double close = 0;
//       std::optional<std::string> note;
//   };
//   // Found by argument-dependent lookup: declare it next to the record.
//   inline auto json_schema(json::tag<Candle>) {
//       return json::record<Candle>("Candle",
//           json::required("timestamp", &Candle::timestamp).alias("t"),
//           json::defaulted("close", &Candle::close, 0.0),
//           json::optional("note", &Candle::note).omit_if_absent());
//   }
//
//   json::Result<Candle> c = json::from_text<Candle>(R"({"t":1,"close":2.5})");
//   if (!c) log(c.error().to_string());   // "missing field `timestamp` at line 1 column 9"
//   std::string compact = json::to_text(*c);      // {"timestamp":1,"close":2.5}
//   std::string pretty = json::to_pretty(*c);     // two-space indented
//   json::Result<json::Value> tree = json::parse(text);  // free-form values
//
// Reading rules: unknown keys are skipped (they must still be well-formed JSON); a field given
// twice, under any of its keys, fails with "duplicate field `key`"; a missing required field
// with "missing field `key`"; a record may also be given as an array of its fields in declared
// order ("invalid length N, expected struct X with M elements" when it ends early); a value of
// the wrong kind fails with "invalid type: <found>, expected <what>". Errors from text carry
// "at line L column C" through Error::to_string(); errors from a parsed value have no position.
//
// The pieces: value.hpp (Value, Object, Number), reader.hpp (the pull Reader, ValueReader,
// parse), writer.hpp (Writer, to_text), record.hpp (describing records), error.hpp (Error).
#pragma once

#include "platform/json/error.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"
