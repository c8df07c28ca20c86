/*
 * Checks the command layer that dispatch_command drives: the exact refusal text for arguments that
 * fail to decode, how refusals quote strings, the two forms a filter decodes from, which names are
 * handled, what invoke_init answers, the at-once answers of worker commands, the shape and
 * uniqueness of table names, and the JSON writer. Core from test_support holds the command state,
 * and its err, ok and call helpers send one command with argument JSON text. Two tests end with
 * wait_for_workers, called while their Core is still alive.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "invoke/args.h"
#include "invoke/command.h"
#include "invoke/table_name.h"
#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;

// One refusal case: the command, its argument JSON and the exact reply text; a null text marks
// arguments that decode, so the body answers and the loop skips the case.
struct Refusal {
  const char* command;
  const char* args;
  const char* text;
};

TEST(CommandLayer, RefusesArgumentsThatDoNotDecode) {
  // Each text reads "invalid args `KEY` for command `NAME`: reason", and KEY is the first argument
  // that fails. Numbers written with an exponent or as -0 count as floating point even when
  // integral, so 1e3 is shown as `1000.0`. 18446744073709551616 is 2^64, one past u64, and is read
  // as the float 1.8446744073709552e19. A filter is refused for a wrong length, a duplicate or
  // missing field, or a non-string value.
  const Refusal cases[] = {
      {"invoke_info", R"({})",
       "invalid args `table` for command `invoke_info`: command invoke_info missing required key "
       "table"},
      {"invoke_info", R"({"table":null})",
       "invalid args `table` for command `invoke_info`: invalid type: null, expected a string"},
      {"invoke_info", R"({"table":7})",
       "invalid args `table` for command `invoke_info`: invalid type: integer `7`, expected a "
       "string"},
      {"invoke_info", R"({"table":true})",
       "invalid args `table` for command `invoke_info`: invalid type: boolean `true`, expected a "
       "string"},
      {"invoke_info", R"({"table":["a"]})",
       "invalid args `table` for command `invoke_info`: invalid type: sequence, expected a string"},
      {"invoke_update", R"({"list":[]})",
       "invalid args `table` for command `invoke_update`: command invoke_update missing required "
       "key table"},
      {"invoke_update", R"({"table":"T","list":"x"})",
       "invalid args `list` for command `invoke_update`: invalid type: string \"x\", expected a "
       "sequence"},
      {"invoke_update", R"({"table":"T","list":["a",2]})",
       "invalid args `list` for command `invoke_update`: invalid type: integer `2`, expected a "
       "string"},
      // The first argument that fails decides; `record` is not looked at.
      {"invoke_create_sheet", R"({"column":-1,"record":"x"})",
       "invalid args `column` for command `invoke_create_sheet`: invalid value: integer `-1`, "
       "expected u32"},
      {"invoke_create_sheet", R"({"column":1.5})",
       "invalid args `column` for command `invoke_create_sheet`: invalid type: floating point "
       "`1.5`, expected u32"},
      {"invoke_create_sheet", R"({"column":4294967296})",
       "invalid args `column` for command `invoke_create_sheet`: invalid value: integer "
       "`4294967296`, expected u32"},
      {"invoke_create_sheet", R"({"column":1e3})",
       "invalid args `column` for command `invoke_create_sheet`: invalid type: floating point "
       "`1000.0`, expected u32"},
      {"invoke_create_sheet", R"({"column":-0})",
       "invalid args `column` for command `invoke_create_sheet`: invalid type: floating point "
       "`-0.0`, expected u32"},
      {"invoke_create_sheet", R"({"column":3})",
       "invalid args `record` for command `invoke_create_sheet`: command invoke_create_sheet "
       "missing required key record"},
      {"invoke_select", R"({"table":"T","columns":[],"offset":18446744073709551616})",
       "invalid args `offset` for command `invoke_select`: invalid type: floating point "
       "`1.8446744073709552e19`, expected u64"},
      {"invoke_select", R"({"table":"T","columns":[],"offset":0,"limit":0,"order":[]})",
       "invalid args `order` for command `invoke_select`: invalid type: sequence, expected a map"},
      {"invoke_select", R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{"col_1":1}})",
       "invalid args `order` for command `invoke_select`: invalid type: integer `1`, expected a "
       "string"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":{}})",
       "invalid args `filters` for command `invoke_select`: invalid type: map, expected a "
       "sequence"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[1]})",
       "invalid args `filters` for command `invoke_select`: invalid type: integer `1`, expected "
       "struct Filter"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[["a","="]]})",
       "invalid args `filters` for command `invoke_select`: invalid length 2, expected struct "
       "Filter with 3 elements"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[["a","=","1","x"]]})",
       "invalid args `filters` for command `invoke_select`: invalid length 4, expected fewer "
       "elements in array"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[{"column":"a","operator":"="}]})",
       "invalid args `filters` for command `invoke_select`: missing field `value`"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[{"column":"a","column":"b","operator":"=","value":"1"}]})",
       "invalid args `filters` for command `invoke_select`: duplicate field `column`"},
      {"invoke_select",
       R"({"table":"T","columns":[],"offset":0,"limit":0,"order":{},"filters":[{"column":"a","operator":"=","value":1}]})",
       "invalid args `filters` for command `invoke_select`: invalid type: integer `1`, expected a "
       "string"},
      {"invoke_export", R"({"filename":"f","table":"T","columns":[],"limit":-1})",
       "invalid args `limit` for command `invoke_export`: invalid value: integer `-1`, expected "
       "usize"},
      {"invoke_export",
       R"({"filename":"f","table":"T","columns":[],"limit":0,"offset":0,"bom":"true"})",
       "invalid args `bom` for command `invoke_export`: invalid type: string \"true\", expected a "
       "boolean"},
      {"invoke_export",
       R"({"filename":"f","table":"T","columns":[],"limit":0,"offset":0,"encoding":5})",
       "invalid args `encoding` for command `invoke_export`: invalid type: integer `5`, expected a "
       "string"},
      {"invoke_table_name_change", R"({"old":"a"})",
       "invalid args `new` for command `invoke_table_name_change`: command "
       "invoke_table_name_change missing required key new"},
      {"invoke_query_console", R"({"query":"a\"b\n\u0001"})",
       nullptr},  // decodes; the body answers
      {"invoke_to_file_base", R"({"file":{"a":1}})",
       "invalid args `file` for command `invoke_to_file_base`: invalid type: map, expected a "
       "string"},
  };
  Core core;
  for (const auto& c : cases) {
    // The null-text case stays in the table to show that escapes and control characters in a
    // string argument decode.
    if (c.text == nullptr) continue;
    EXPECT_EQ(core.err(c.command, c.args), c.text) << c.command << " " << c.args;
  }
  // Waits for any worker a command started before core and its state are destroyed.
  testing::wait_for_workers();
}

TEST(CommandLayer, QuotesStringsInRefusalsAsTheReaderDoes) {
  EXPECT_EQ(describe_unexpected(parse_json(R"("a\"b\\c\n\u0001é")").value()),
            R"(string "a\"b\\c\n\u{1}é")");
}

// The array form is read by position (column, operator, value), and the object form by key in any
// order; the unknown key "extra" is ignored.
TEST(CommandLayer, FilterArrayDecodesLikeTheObjectAndExtraKeysAreDropped) {
  auto from_array = decode_filter(parse_json(R"(["col_1","LIKE","'%a%'"])").value());
  auto from_object = decode_filter(
      parse_json(R"({"value":"'%a%'","extra":1,"operator":"LIKE","column":"col_1"})").value());
  ASSERT_TRUE(from_array.ok() && from_object.ok());
  EXPECT_EQ(from_array->column, "col_1");
  EXPECT_EQ(from_array->op, "LIKE");
  EXPECT_EQ(from_array->value, "'%a%'");
  EXPECT_EQ(from_object->column, from_array->column);
  EXPECT_EQ(from_object->op, from_array->op);
  EXPECT_EQ(from_object->value, from_array->value);
}

TEST(CommandLayer, BytesPayloadIsRefused) {
  Core core;
  // out starts as ok, so the EXPECT_FALSE below also proves that the callback ran.
  Reply out{true, ""};
  Json bytes = Json::binary({1, 2, 3});
  // A bytes payload is still handled (dispatch returns true), but the reply is an error that names
  // the first required key.
  ASSERT_TRUE(dispatch_command(
      "invoke_info", bytes, [&](Reply r) { out = r; }, core.state));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text,
            "invalid args `table` for command `invoke_info`: command invoke_info expected a value "
            "for key table but the IPC call used a bytes payload");
}

TEST(CommandLayer, UnknownNamesAndNearMissesAreNotHandled) {
  Core core;
  // Names match exactly: case and surrounding spaces count. The reply callback calls FAIL, so an
  // unhandled name must never answer.
  for (const char* name : {"invoke_Open", "invoke_open ", " invoke_open", "invoke_python_exec",
                           "INVOKE_INIT", "", "plugin:app|version"}) {
    bool handled = dispatch_command(
        name, Json::object(), [](Reply) { FAIL(); }, core.state);
    EXPECT_FALSE(handled) << name;
  }
  EXPECT_EQ(not_found_text("invoke_python_exec"), "Command invoke_python_exec not found");
  // Exactly 12 commands are registered.
  EXPECT_EQ(command_names().size(), 12u);
}

TEST(CommandLayer, InitAnswersTheArgumentsAfterTheProgramPath) {
  // invoke_init drops argv[0]; with no further argument it replies with an error text.
  Core none({"/usr/bin/csv-orvel"});
  EXPECT_EQ(none.err("invoke_init"), "引数にファイルパスを指定してください");
  Core two({"/usr/bin/csv-orvel", "b.csv", "./a b.csv"});
  EXPECT_EQ(two.call("invoke_init").text, R"(["b.csv","./a b.csv"])");
  // Arguments that aren't UTF-8 arrive with replacement characters.
  Core odd({"csv-orvel", "x\xff.csv"});
  // The 0xFF byte is not UTF-8 and comes back as EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(odd.call("invoke_init").text, "[\"x\xEF\xBF\xBD.csv\"]");
}

TEST(CommandLayer, WorkerCommandsAnswerAtOnce) {
  Core core;
  // invoke_open on a file that does not exist still answers ok with a string at once, and the two
  // answers differ.
  Json a = core.ok("invoke_open", R"({"file":"/no/such/file.csv"})");
  Json b = core.ok("invoke_open", R"({"file":"/no/such/file.csv"})");
  ASSERT_TRUE(a.is_string() && b.is_string());
  EXPECT_NE(a, b);
  EXPECT_TRUE(core.ok("invoke_create_sheet", R"({"column":0,"record":0})").is_string());
  EXPECT_TRUE(
      core.ok("invoke_export",
              R"({"filename":"/no/x.csv","table":"Tmissing","columns":[],"limit":0,"offset":0,"bom":null})")
          .is_null());
  testing::wait_for_workers();
}

// 8 threads each take 500 names; 4000 distinct names prove there are no repeats within or across
// threads. Each name is 'T' followed by 8 alphanumeric characters.
TEST(TableNames, HaveTheirShapeAndDifferAcrossThreads) {
  std::mutex mu;
  std::set<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      for (int i = 0; i < 500; ++i) mine.push_back(new_table_name());
      std::lock_guard<std::mutex> g(mu);
      names.insert(mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), 4000u);
  for (const auto& n : names) {
    ASSERT_EQ(n.size(), 9u);
    EXPECT_EQ(n[0], 'T');
    for (char c : n.substr(1)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n;
  }
}

// Doubles are written in the shortest form that reads back to the same value. Integral values keep
// ".0", and from 1e16 the exponent form takes over (1e16, 1e20), while 1234567890123456.0 stays
// plain. 1e-7 uses an exponent but 0.001 does not.
TEST(Json, WritesAnswersCompactlyWithShortestDoubles) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {{1.0, "1.0"},
               {2.5, "2.5"},
               {-0.0, "-0.0"},
               {0.1, "0.1"},
               {1e20, "1e20"},
               {1.5e300, "1.5e300"},
               {1e-7, "1e-7"},
               {0.001, "0.001"},
               {123456.0, "123456.0"},
               {1e16, "1e16"},
               {1234567890123456.0, "1234567890123456.0"},
               {5e-324, "5e-324"},
               {0.30000000000000004, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(format_double(c.d), c.text) << c.text;

  Json v = Json::object();
  v["total"] = 2;
  // NaN and infinity have no JSON form and are written as null.
  v["ordinals"] = {1.0, std::nan(""), INFINITY};
  v["s"] = "a\"\n\x01\xff";
  // "\xE3\x81" is a three-byte character missing its last byte, so each of the two becomes one
  // U+FFFD.
  v["cut"] = "\xE3\x81|\xE3\x81";  // a character cut short: one replacement each
  EXPECT_EQ(write_json(v),
            "{\"total\":2,\"ordinals\":[1.0,null,null],\"s\":\"a\\\"\\n\\u0001\xEF\xBF\xBD\","
            "\"cut\":\"\xEF\xBF\xBD|\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace orvel
