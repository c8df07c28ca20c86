// Sheets for the sheet tests, made and edited through the command layer as the page does.
#ifndef ORVEL_TESTS_SHEET_SUPPORT_H_
#define ORVEL_TESTS_SHEET_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "test_support.h"

namespace orvel::testing {

// `text` as a JSON string.
inline std::string json_text(const std::string& text) { return Json(text).dump(); }

// A blank sheet of `column` × `record`, ready (its emit-open seen); its table name.
inline std::string blank_sheet(Core& core, unsigned column, unsigned record) {
  Json table = core.ok("invoke_create_sheet", "{\"column\":" + std::to_string(column) +
                                                  ",\"record\":" + std::to_string(record) + "}");
  EXPECT_TRUE(core.log.wait_for(kEventOpen, &table));
  return table.is_string() ? table.get<std::string>() : std::string();
}

// invoke_update's reply for `list`.
inline Reply update(Core& core, const std::string& table, const std::vector<std::string>& list) {
  Json args = Json::object();
  args["table"] = table;
  args["list"] = list;
  return core.call("invoke_update", args.dump());
}

// The console's rows for `sql`, or its error text as the only cell.
inline Json console(Core& core, const std::string& sql) {
  Reply r = core.call("invoke_query_console", "{\"query\":" + json_text(sql) + "}");
  return r.ok ? parse_json(r.text).value() : Json(r.text);
}

// invoke_select's reply; `rest` holds the members after "table" of the JSON argument object.
inline Reply select(Core& core, const std::string& table, const std::string& rest) {
  return core.call("invoke_select", "{\"table\":" + json_text(table) + "," + rest + "}");
}

// A character device like the machine's /dev/null, made inside the test's folder `dir` so that
// no test writes a system file; empty where the machine lets the test make or open none.
inline std::string make_null_device(const std::string& dir) {
  const std::string node = dir + "/null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return "";
  const int fd = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    ::unlink(node.c_str());
    return "";
  }
  ::close(fd);
  return node;
}

// The store's file as another program finds it: whole, and holding `sql`'s answer.
inline void expect_store_file_holds(const std::string& file, const std::string& sql,
                                    const std::string& want) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto one = [&](const std::string& text) {
    sqlite3_stmt* stmt = nullptr;
    std::string got = "(failed: ";
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* p = sqlite3_column_text(stmt, 0);
      got = p ? reinterpret_cast<const char*>(p) : "";
    } else {
      got += std::string(sqlite3_errmsg(db)) + ")";
    }
    sqlite3_finalize(stmt);
    return got;
  };
  EXPECT_EQ(one("PRAGMA integrity_check"), "ok") << file;
  EXPECT_EQ(one(sql), want) << file;
  sqlite3_close(db);
}

}  // namespace orvel::testing

#endif  // ORVEL_TESTS_SHEET_SUPPORT_H_
