#pragma once

// One prepared statement: its text literals bound as parameters, its columns coerced at prepare time to
// the few types the host reads, and the cursor that reads them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FbApi.h"
#include "FbValue.h"

namespace kesthost {

using Row = std::vector<FbValue>;

struct RowSet {
  std::vector<std::string> names;
  std::vector<Row> rows;
};

struct Column {
  unsigned type = 0;  // SQL_VARYING, SQL_INT64, SQL_DOUBLE, a date or time, SQL_BOOLEAN, SQL_BLOB or SQL_NULL
  unsigned offset = 0;
  unsigned nullOffset = 0;
  int scale = 0;
  bool padded = false;  // a CHAR column: the blanks that fill it up are no part of the value
};

struct PreparedStatement {
  // Prepares `sql`; each "?" in it stands for a text literal (TakeOutLiterals).
  static std::shared_ptr<PreparedStatement> Prepare(Firebird::IAttachment* attachment,
                                                    Firebird::ITransaction* tx, const std::string& sql);

  // Whether the engine describes every parameter as a variable-length text of the connection's
  // character set, the one place where a parameter is what the literal would be: typed by its context,
  // a parameter in a CHAR would be filled up with blanks, one in a number or a date converted to it
  // before the statement's own rules apply, and so on.
  bool TakesTexts();
  // The literals go in as they are. False, binding nothing, when one has more characters than its
  // parameter holds, where the literal as written would be a longer text than its context.
  bool Bind(const std::vector<std::string>& literals);
  void Execute(Firebird::ITransaction* tx);
  bool IsSelect() const;

  std::string key;
  Ref<Firebird::IStatement> statement;
  unsigned type = 0;
  bool catalogue = false;  // reads the catalogue alone (ReadsOnlyCatalogue)
  bool busy = false;       // a cursor of it is open
  Ref<Firebird::IMessageMetadata> output;
  unsigned messageLength = 0;
  std::vector<Column> columns;
  std::vector<std::string> names;

 private:
  struct Slot {
    unsigned offset;
    unsigned nullOffset;
    unsigned characters;  // the most it holds
  };
  void DescribeInput();

  Ref<Firebird::IMessageMetadata> input_;
  std::vector<unsigned char> inputMessage_;
  std::vector<Slot> slots_;
  bool texts_ = false;

  friend class Cursor;
};

// An open cursor of a prepared statement; Close, or the end of the cursor, closes and releases it.
class Cursor {
 public:
  Cursor(Firebird::IAttachment* attachment, PreparedStatement& statement, Firebird::ITransaction* tx);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  bool Fetch(Row& row);  // false after the last row
  void Close();

 private:
  void Decode(Row& row) const;

  Firebird::IAttachment* attachment_;
  PreparedStatement& statement_;
  Firebird::ITransaction* tx_;
  Ref<Firebird::IResultSet> cursor_;
  std::vector<unsigned char> message_;
};

// Every row of the statement, read at once.
RowSet ReadAll(Firebird::IAttachment* attachment, PreparedStatement& statement, Firebird::ITransaction* tx);

}  // namespace kesthost
