/*
 * Prepares a statement on a Firebird attachment, widens its output description so each column of a
 * rewritten type arrives as one of a few types, and decodes fetched rows into FbValue. Prepare
 * fixes the output message layout (offsets, null offsets, length) that Cursor::Decode later reads.
 * DescribeInput lazily lays out the input message; Bind fills it with UTF-8 texts, and Execute or
 * a new Cursor hands it to the engine. The bound texts stay in the statement's input message, so
 * they serve every later Execute and cursor until bound again. ReadAll opens a cursor, fetches to
 * the end and returns the column names with the rows.
 */
#include "FbStatement.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

#include "KestHost.h"

namespace kesthost {

using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;

namespace {

constexpr unsigned kUtf8 = 4;  // the character set every attachment of the host talks in

// The type a column is read as: every integer as a 64-bit one (scale kept), every float as a double,
// CHAR as VARCHAR (its padding trimmed on reading); the rest as described.
unsigned ReadType(unsigned described) {
  // Integers of every width become 8-byte SQL_INT64 and keep their scale, so a NUMERIC(9,2)
  // described as SQL_LONG with scale -2 is read as a 64-bit value with scale -2.
  switch (described) {
    case SQL_TEXT:
      return SQL_VARYING;
    case SQL_SHORT:
    case SQL_LONG:
      return SQL_INT64;
    case SQL_FLOAT:
    case SQL_D_FLOAT:
      return SQL_DOUBLE;
    default:
      return described;
  }
}

}  // namespace

std::shared_ptr<PreparedStatement> PreparedStatement::Prepare(Firebird::IAttachment* attachment,
                                                              ITransaction* tx, const std::string& sql) {
  Status st;
  auto p = std::make_shared<PreparedStatement>();
  p->key = sql;
  p->statement.reset(attachment->prepare(&st, tx, static_cast<unsigned>(sql.size()), sql.c_str(), 3,
                                         IStatement::PREPARE_PREFETCH_METADATA));
  p->type = p->statement->getType(&st);
  Ref<IMessageMetadata> described(p->statement->getOutputMetadata(&st));
  Ref<IMetadataBuilder> builder(described->getBuilder(&st));
  const unsigned count = described->getCount(&st);
  bool coerced = false;
  for (unsigned i = 0; i < count; ++i) {
    Column c;
    // Clearing the low bit, which marks a nullable column, lets the comparisons see the base type;
    // setType puts the bit back so the message keeps its null indicator.
    const unsigned type = described->getType(&st, i) & ~1u;
    c.type = ReadType(type);
    // Only columns described as CHAR are trimmed in Decode; VARCHAR keeps its trailing spaces.
    c.padded = type == SQL_TEXT;
    c.scale = described->getScale(&st, i);
    if (c.type != type) {
      coerced = true;
      builder->setType(&st, i, c.type | 1u);
      // The wide numeric types all take 8 bytes; a CHAR turned VARYING keeps the length it was
      // described with.
      if (c.type != SQL_VARYING) builder->setLength(&st, i, 8);
    }
    p->columns.push_back(c);
    p->names.emplace_back(described->getAlias(&st, i));
  }
  // The engine reads a message of the statement's own description without converting it.
  p->output = coerced ? Ref<IMessageMetadata>(builder->getMetadata(&st)) : std::move(described);
  p->messageLength = p->output->getMessageLength(&st);
  // Offsets come from the final metadata, since changing types and lengths moves the columns
  // within the message.
  for (unsigned i = 0; i < count; ++i) {
    p->columns[i].offset = p->output->getOffset(&st, i);
    p->columns[i].nullOffset = p->output->getNullOffset(&st, i);
  }
  return p;
}

void PreparedStatement::DescribeInput() {
  // A UTF-8 slot's byte length allows 4 bytes per character, so a VARCHAR(10) described as 40
  // bytes admits 10 characters.
  constexpr unsigned kUtf8BytesPerCharacter = 4;
  Status st;
  input_.reset(statement->getInputMetadata(&st));
  const unsigned count = input_->getCount(&st);
  texts_ = true;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned type = input_->getType(&st, i) & ~1u;
    // Texts are taken only when every input is a UTF-8 VARYING; a statement with no inputs leaves
    // this true.
    texts_ = texts_ && type == SQL_VARYING && input_->getCharSet(&st, i) == kUtf8;
    slots_.push_back({input_->getOffset(&st, i), input_->getNullOffset(&st, i),
                      input_->getLength(&st, i) / kUtf8BytesPerCharacter});
  }
  // The message starts zero-filled, so every null indicator reads as not null.
  inputMessage_.assign(input_->getMessageLength(&st), 0);
}

bool PreparedStatement::TakesTexts() {
  if (!input_) DescribeInput();
  return texts_;
}

bool PreparedStatement::Bind(const std::vector<std::string>& literals) {
  // Without literals nothing is written and the statement runs with whatever input message it has.
  if (literals.empty()) return true;
  if (!TakesTexts() || slots_.size() != literals.size()) return false;
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "ção" is 5 bytes but 3
  // characters.
  const auto characters = [](const std::string& utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (characters(literals[i]) > static_cast<std::ptrdiff_t>(slots_[i].characters)) return false;
  }
  // Every length was checked before any slot is written, so a refused bind leaves the message as
  // it was.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    unsigned char* at = inputMessage_.data() + slots_[i].offset;
    // A VARYING value is a 16-bit byte count followed by the bytes.
    const auto length = static_cast<std::uint16_t>(literals[i].size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, literals[i].data(), literals[i].size());
    std::memset(inputMessage_.data() + slots_[i].nullOffset, 0, sizeof(std::int16_t));
  }
  return true;
}

void PreparedStatement::Execute(ITransaction* tx) {
  Status st;
  // Output of a statement that returns a single row lands in this local buffer and is dropped with
  // it.
  std::vector<unsigned char> message(messageLength);
  statement->execute(&st, tx, input_.get(), input_ ? inputMessage_.data() : nullptr, output.get(),
                     message.data());
}

bool PreparedStatement::IsSelect() const {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

Cursor::Cursor(Firebird::IAttachment* attachment, PreparedStatement& statement, ITransaction* tx)
    : attachment_(attachment), statement_(statement), tx_(tx), message_(statement.messageLength) {
  Status st;
  auto& s = statement;
  cursor_.reset(s.statement->openCursor(&st, tx, s.input_.get(), s.input_ ? s.inputMessage_.data() : nullptr,
                                        s.output.get(), 0));
}

// A successful close frees the engine's cursor, so the pointer is only given up then; errors are
// inspected here rather than raised.
Cursor::~Cursor() {
  if (!cursor_) return;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  cursor_->close(&st);
  if (!(st.getState() & IStatus::STATE_ERRORS)) cursor_.release();
  st.dispose();
}

void Cursor::Close() {
  Status st;
  cursor_->close(&st);
  cursor_.release();
}

bool Cursor::Fetch(Row& row) {
  Status st;
  // Any result other than RESULT_OK, end of data included, ends the rows.
  if (cursor_->fetchNext(&st, message_.data()) != IStatus::RESULT_OK) return false;
  Decode(row);
  return true;
}

RowSet ReadAll(Firebird::IAttachment* attachment, PreparedStatement& statement, ITransaction* tx) {
  RowSet all{statement.names, {}};
  Cursor cursor(attachment, statement, tx);
  // Each fetch fills a freshly appended row; the last, failed fetch leaves one empty row behind,
  // removed below.
  while (cursor.Fetch(all.rows.emplace_back())) {
  }
  all.rows.pop_back();
  cursor.Close();
  return all;
}

void Cursor::Decode(Row& row) const {
  const auto& columns = statement_.columns;
  row.assign(columns.size(), FbValue{});
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    FbValue& v = row[i];
    std::int16_t isNull = 0;
    std::memcpy(&isNull, message_.data() + c.nullOffset, sizeof isNull);
    // A null column keeps the default FbValue.
    if (isNull) continue;
    const unsigned char* data = message_.data() + c.offset;
    auto read = [data](auto& out) { std::memcpy(&out, data, sizeof out); };
    switch (c.type) {
      case SQL_VARYING: {
        std::uint16_t n = 0;
        read(n);
        v.kind = FbValue::Kind::Text;
        v.text.assign(reinterpret_cast<const char*>(data + 2), n);
        // A value of only spaces gives npos, and npos + 1 wraps to 0, so the whole text is erased.
        if (c.padded) v.text.erase(v.text.find_last_not_of(' ') + 1);
        break;
      }
      case SQL_INT64:
        read(v.integer);
        v.kind = FbValue::Kind::Integer;
        v.scale = c.scale;
        v.text = ScaledText(v.integer, c.scale);
        break;
      case SQL_DOUBLE:
        read(v.real);
        v.kind = FbValue::Kind::Real;
        v.text = RealText(v.real);
        break;
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME:
      case SQL_TIMESTAMP: {
        // DATE reads only the date part and TIME only the time part; the value is days plus the
        // fraction of a day, with 0 for a missing part.
        const bool hasDate = c.type != SQL_TYPE_TIME, hasTime = c.type != SQL_TYPE_DATE;
        ISC_TIMESTAMP ts{};
        if (!hasTime) read(ts.timestamp_date);
        if (!hasDate) read(ts.timestamp_time);
        if (hasDate && hasTime) read(ts);
        v.kind = FbValue::Kind::DateTime;
        v.real = (hasDate ? DaysFromFbDate(ts.timestamp_date) : 0) +
                 (hasTime ? DayFractionFromFbTime(ts.timestamp_time) : 0);
        v.text = !hasTime   ? DateText(ts.timestamp_date)
                 : !hasDate ? TimeText(ts.timestamp_time)
                            : DateText(ts.timestamp_date) + " " + TimeText(ts.timestamp_time);
        break;
      }
      case SQL_BOOLEAN:
        v.kind = FbValue::Kind::Boolean;
        v.boolean = *data != 0;
        v.text = v.boolean ? "True" : "False";
        break;
      case SQL_BLOB: {
        ISC_QUAD id{};
        read(id);
        Status st;
        Ref<Firebird::IBlob> blob(attachment_->openBlob(&st, tx_, &id, 0, nullptr));
        char chunk[8192];
        unsigned got = 0;
        // RESULT_SEGMENT means a partial segment was read and more follow; any other result but
        // RESULT_OK ends the loop.
        for (;;) {
          const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
          if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
          v.text.append(chunk, got);
        }
        blob->close(&st);
        blob.release();
        v.kind = FbValue::Kind::Text;
        break;
      }
      default:
        // Types that ReadType passes through unchanged and that have no case here fail the row
        // with their type code.
        throw DatabaseError("Tipo de coluna não suportado pelo host: " + std::to_string(c.type));
    }
  }
}

}  // namespace kesthost
