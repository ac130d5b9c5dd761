#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nv::server {

struct Column {
  std::string name;
  std::string type;    // format_type(), safe to splice into SQL
  std::string udtName; // pg_type.typname, as change events name the type
  bool notNull = false;
  bool hasDefault = false;
};

struct ForeignKey {
  std::string name;
  std::string fromTable; // the table that holds the key columns
  std::vector<std::string> fromColumns;
  std::string toTable;
  std::vector<std::string> toColumns;
};

struct Table {
  std::string schema;
  std::string name;
  bool isView = false;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  const Column* column(const std::string& n) const;
};

struct FunctionArg {
  std::string name;
  std::string type;
  bool hasDefault = false;
};

struct Function {
  std::string name;
  std::vector<FunctionArg> args; // input arguments only
  std::string returnType;
  bool returnsSet = false;
  bool returnsVoid = false;
  bool returnsComposite = false;
};

// What the exposed schema ("public") holds, read from the catalog.
struct SchemaCache {
  std::map<std::string, Table> tables;
  std::vector<ForeignKey> foreignKeys;
  std::multimap<std::string, Function> functions;

  const Table* table(const std::string& n) const;
};

class Schema {
public:
  // The current snapshot; loads it on first use.
  static std::shared_ptr<const SchemaCache> get();
  // Re-reads the catalog when the last read is older than a second (an unknown
  // name may be a table created after start).
  static std::shared_ptr<const SchemaCache> refresh();
  static std::shared_ptr<const SchemaCache> load();
};

// "name" -> "\"name\"" with embedded quotes doubled.
std::string quoteIdent(const std::string& name);

} // namespace nv::server
