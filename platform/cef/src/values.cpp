// Binary values, lists, process messages and their wire form.
#include "cef_process_message.h"
#include "values_internal.h"

#include <cstring>
#include <mutex>

namespace {

class BinaryValueImpl : public CefBinaryValue {
 public:
  explicit BinaryValueImpl(std::string bytes) : bytes_(std::move(bytes)) {}
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    if (!that) return false;
    std::string other(that->GetSize(), '\0');
    if (!other.empty()) that->GetData(&other[0], other.size(), 0);
    return other == bytes_;
  }
  CefRefPtr<CefBinaryValue> Copy() override { return new BinaryValueImpl(bytes_); }
  size_t GetSize() override { return bytes_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override {
    if (!buffer || data_offset >= bytes_.size()) return 0;
    size_t n = std::min(buffer_size, bytes_.size() - data_offset);
    memcpy(buffer, bytes_.data() + data_offset, n);
    return n;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(BinaryValueImpl);
};

struct Entry {
  cef_value_type_t type = VTYPE_NULL;
  bool b = false;
  int i = 0;
  double d = 0;
  CefString s;
  CefRefPtr<CefBinaryValue> bin;
  CefRefPtr<CefListValue> list;
};

class ListValueImpl : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return read_only_; }
  bool IsEqual(CefRefPtr<CefListValue> that) override;
  CefRefPtr<CefListValue> Copy() override;
  bool SetSize(size_t size) override {
    if (read_only_) return false;
    std::lock_guard<std::mutex> l(m_);
    items_.resize(size);
    return true;
  }
  size_t GetSize() override {
    std::lock_guard<std::mutex> l(m_);
    return items_.size();
  }
  bool Clear() override { return SetSize(0); }
  bool Remove(size_t index) override {
    if (read_only_) return false;
    std::lock_guard<std::mutex> l(m_);
    if (index >= items_.size()) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  cef_value_type_t GetType(size_t index) override {
    std::lock_guard<std::mutex> l(m_);
    return index < items_.size() ? items_[index].type : VTYPE_INVALID;
  }
  bool GetBool(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_BOOL && e.b;
  }
  int GetInt(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_INT ? e.i : 0;
  }
  double GetDouble(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_DOUBLE ? e.d : (e.type == VTYPE_INT ? e.i : 0.0);
  }
  CefString GetString(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_STRING ? e.s : CefString();
  }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_BINARY ? e.bin : nullptr;
  }
  CefRefPtr<CefListValue> GetList(size_t index) override {
    Entry e = Get(index);
    return e.type == VTYPE_LIST ? e.list : nullptr;
  }
  bool SetNull(size_t index) override { return Set(index, Entry()); }
  bool SetBool(size_t index, bool value) override {
    Entry e;
    e.type = VTYPE_BOOL;
    e.b = value;
    return Set(index, e);
  }
  bool SetInt(size_t index, int value) override {
    Entry e;
    e.type = VTYPE_INT;
    e.i = value;
    return Set(index, e);
  }
  bool SetDouble(size_t index, double value) override {
    Entry e;
    e.type = VTYPE_DOUBLE;
    e.d = value;
    return Set(index, e);
  }
  bool SetString(size_t index, const CefString& value) override {
    Entry e;
    e.type = VTYPE_STRING;
    e.s = value;
    return Set(index, e);
  }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override {
    if (!value) return SetNull(index);
    Entry e;
    e.type = VTYPE_BINARY;
    e.bin = value;
    return Set(index, e);
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override {
    if (!value || value.get() == this) return SetNull(index);
    Entry e;
    e.type = VTYPE_LIST;
    e.list = value;
    return Set(index, e);
  }
  void set_read_only() { read_only_ = true; }

 private:
  Entry Get(size_t index) {
    std::lock_guard<std::mutex> l(m_);
    return index < items_.size() ? items_[index] : Entry();
  }
  bool Set(size_t index, const Entry& e) {
    if (read_only_) return false;
    std::lock_guard<std::mutex> l(m_);
    if (index >= items_.size()) items_.resize(index + 1);
    items_[index] = e;
    return true;
  }

  std::mutex m_;
  std::vector<Entry> items_;
  bool read_only_ = false;
  IMPLEMENT_REFCOUNTING(ListValueImpl);
};

class ProcessMessageImpl : public CefProcessMessage {
 public:
  ProcessMessageImpl(const CefString& name, CefRefPtr<CefListValue> args)
      : name_(name), args_(args) {}
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefProcessMessage> Copy() override {
    return new ProcessMessageImpl(name_, args_->Copy());
  }
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return args_; }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Bytes being read; nothing past |size| is touched.
struct Span {
  const char* data;
  size_t size;
};

bool GetU32(const Span& in, size_t& pos, uint32_t& v) {
  if (pos > in.size || in.size - pos < 4) return false;
  memcpy(&v, in.data + pos, 4);
  pos += 4;
  return true;
}

void PutBytes(std::string& out, const std::string& bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out += bytes;
}

bool GetBytes(const Span& in, size_t& pos, std::string& bytes) {
  uint32_t n;
  if (!GetU32(in, pos, n) || in.size - pos < n) return false;
  bytes.assign(in.data + pos, n);
  pos += n;
  return true;
}

// |level| is the list's own level, the top list being level 1.
bool ReadList(const Span& in, size_t& pos, CefRefPtr<CefListValue> list, int level) {
  uint32_t count;
  if (level > cef_internal::kMaxListLevels || !GetU32(in, pos, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type;
    if (!GetU32(in, pos, type)) return false;
    switch (type) {
      case VTYPE_NULL:
        list->SetNull(i);
        break;
      case VTYPE_BOOL:
      case VTYPE_INT: {
        uint32_t v;
        if (!GetU32(in, pos, v)) return false;
        if (type == VTYPE_BOOL)
          list->SetBool(i, v != 0);
        else
          list->SetInt(i, static_cast<int>(v));
        break;
      }
      case VTYPE_DOUBLE: {
        std::string b;
        if (!GetBytes(in, pos, b) || b.size() != sizeof(double)) return false;
        double d;
        memcpy(&d, b.data(), sizeof d);
        list->SetDouble(i, d);
        break;
      }
      case VTYPE_STRING: {
        std::string b;
        if (!GetBytes(in, pos, b)) return false;
        list->SetString(i, CefString(b));
        break;
      }
      case VTYPE_BINARY: {
        std::string b;
        if (!GetBytes(in, pos, b)) return false;
        list->SetBinary(i, new BinaryValueImpl(b));
        break;
      }
      case VTYPE_LIST: {
        CefRefPtr<CefListValue> sub = CefListValue::Create();
        if (!ReadList(in, pos, sub, level + 1)) return false;
        list->SetList(i, sub);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// A list past the level limit is written as null and sets |too_deep|: the
// wire refuses the whole, a copy or comparison stops at the limit.
void WriteList(std::string& out, CefRefPtr<CefListValue> list, int level, bool& too_deep) {
  size_t n = list ? list->GetSize() : 0;
  PutU32(out, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    cef_value_type_t t = list->GetType(i);
    if (t == VTYPE_LIST && level >= cef_internal::kMaxListLevels) {
      too_deep = true;
      t = VTYPE_NULL;
    }
    if (t != VTYPE_BOOL && t != VTYPE_INT && t != VTYPE_DOUBLE && t != VTYPE_STRING &&
        t != VTYPE_BINARY && t != VTYPE_LIST)
      t = VTYPE_NULL;
    PutU32(out, t);
    switch (t) {
      case VTYPE_BOOL:
        PutU32(out, list->GetBool(i) ? 1 : 0);
        break;
      case VTYPE_INT:
        PutU32(out, static_cast<uint32_t>(list->GetInt(i)));
        break;
      case VTYPE_DOUBLE: {
        double d = list->GetDouble(i);
        PutBytes(out, std::string(reinterpret_cast<const char*>(&d), sizeof d));
        break;
      }
      case VTYPE_STRING:
        PutBytes(out, list->GetString(i).ToString());
        break;
      case VTYPE_BINARY: {
        CefRefPtr<CefBinaryValue> b = list->GetBinary(i);
        std::string bytes(b->GetSize(), '\0');
        if (!bytes.empty()) b->GetData(&bytes[0], bytes.size(), 0);
        PutBytes(out, bytes);
        break;
      }
      case VTYPE_LIST:
        WriteList(out, list->GetList(i), level + 1, too_deep);
        break;
      default:
        break;
    }
  }
}

}  // namespace

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  if (!data || !data_size) return nullptr;
  return new BinaryValueImpl(std::string(static_cast<const char*>(data), data_size));
}

CefRefPtr<CefListValue> CefListValue::Create() { return new ListValueImpl(); }

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  if (name.empty()) return nullptr;
  return new ProcessMessageImpl(name, CefListValue::Create());
}

namespace {

// A list too deep to send compares and copies by what is written of it.
std::string ListBytes(CefRefPtr<CefListValue> list) {
  std::string out;
  cef_internal::SerializeList(list, out);
  return out;
}

}  // namespace

bool ListValueImpl::IsEqual(CefRefPtr<CefListValue> that) {
  return that && ListBytes(this) == ListBytes(that);
}

CefRefPtr<CefListValue> ListValueImpl::Copy() {
  CefRefPtr<CefListValue> copy = CefListValue::Create();
  const std::string bytes = ListBytes(this);
  size_t pos = 0;
  ReadList(Span{bytes.data(), bytes.size()}, pos, copy, 1);
  return copy;
}

namespace cef_internal {

bool SerializeList(CefRefPtr<CefListValue> list, std::string& out) {
  out.clear();
  bool too_deep = false;
  WriteList(out, list, 1, too_deep);
  return !too_deep;
}

bool DeserializeList(const std::string& bytes, CefRefPtr<CefListValue> list) {
  size_t pos = 0;
  if (ReadList(Span{bytes.data(), bytes.size()}, pos, list, 1) && pos == bytes.size()) return true;
  list->Clear();
  return false;
}

bool SerializeMessage(CefRefPtr<CefProcessMessage> message, std::string& out) {
  out.clear();
  PutBytes(out, message->GetName().ToString());
  bool too_deep = false;
  WriteList(out, message->GetArgumentList(), 1, too_deep);
  return !too_deep;
}

CefRefPtr<CefProcessMessage> DeserializeMessage(const char* data, size_t size) {
  const Span in{data, size};
  size_t pos = 0;
  std::string name;
  if (!GetBytes(in, pos, name) || name.empty()) return nullptr;
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(CefString(name));
  if (!ReadList(in, pos, m->GetArgumentList(), 1) || pos != size) return nullptr;
  return m;
}

void Writer::U32(uint32_t v) { PutU32(out, v); }
void Writer::Bytes(const std::string& b) { PutBytes(out, b); }
bool Reader::U32(uint32_t& v) { return GetU32(Span{in.data(), in.size()}, pos, v); }
bool Reader::Bytes(std::string& b) { return GetBytes(Span{in.data(), in.size()}, pos, b); }
bool Reader::I32(int& v) {
  uint32_t u;
  if (!U32(u)) return false;
  v = static_cast<int>(u);
  return true;
}

}  // namespace cef_internal
