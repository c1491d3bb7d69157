// The registry of factories and parser classes, and loading a plug-in as a
// broker does: the library by path, its entry point, the class by name.
#include "registry.h"

#include <memory>
#include <mutex>
#include <vector>

#include "host_platform.h"

namespace tessplug {

namespace {

struct FactoryRecord {
  Text name;
  std::vector<std::unique_ptr<ParserClass>> classes;
};

// Every factory made, for the life of the process (until resetRegistry);
// read and changed only under registryMutex.
std::mutex registryMutex;
std::vector<std::unique_ptr<FactoryRecord>>& factories() {
  static std::vector<std::unique_ptr<FactoryRecord>> all;
  return all;
}

}  // namespace

// ---- Registry ----

CciFactory* registerFactory(TextView name) {
  // Every registry operation takes this one lock, so a plug-in's entry point can register from any
  // thread while the host looks up classes.
  std::lock_guard<std::mutex> lock(registryMutex);
  for (const auto& f : factories()) {
    // A name registered again gets back the same factory rather than a second one: registering "a"
    // twice leaves one record and returns its address both times.
    if (f->name == name) return reinterpret_cast<CciFactory*>(f.get());
  }
  auto record = std::make_unique<FactoryRecord>();
  record->name = Text(name);
  factories().push_back(std::move(record));
  // The handle is the record's own address, which unique_ptr keeps fixed while the vector grows.
  // It stays valid until resetRegistry destroys the record.
  return reinterpret_cast<CciFactory*>(factories().back().get());
}

bool defineParserClass(CciFactory* factory, TextView className, const ParserCallbackTable* table) {
  std::lock_guard<std::mutex> lock(registryMutex);
  FactoryRecord* record = nullptr;
  for (const auto& f : factories()) {
    // Factories are matched by address alone. A pointer that no record has gives a null record and
    // the false below.
    if (reinterpret_cast<CciFactory*>(f.get()) == factory) record = f.get();
  }
  if (!record) return false;
  for (const auto& c : record->classes) {
    if (c->name == className) {
      // Only the table is replaced. The ParserClass keeps its name, factoryName and address, so a
      // pointer that findParserClass handed out earlier sees the new table.
      c->table = table;
      return true;
    }
  }
  auto parserClass = std::make_unique<ParserClass>();
  parserClass->name = Text(className);
  parserClass->table = table;
  parserClass->factoryName = record->name;
  record->classes.push_back(std::move(parserClass));
  return true;
}

// Searches factories in the order they were made, then classes in the order they were defined, and
// the first match wins. A class name defined in two factories therefore resolves to the earlier
// factory's class.
const ParserClass* findParserClass(TextView name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (const auto& factory : factories()) {
    for (const auto& parserClass : factory->classes) {
      if (parserClass->name == name) return parserClass.get();
    }
  }
  return nullptr;
}

std::vector<Text> factoryNames() {
  std::lock_guard<std::mutex> lock(registryMutex);
  std::vector<Text> names;
  for (const auto& factory : factories()) names.push_back(factory->name);
  return names;
}

void resetRegistry() {
  std::lock_guard<std::mutex> lock(registryMutex);
  // Destroys every record and class, so no factory handle or ParserClass pointer obtained before
  // this call points at a live record any more.
  factories().clear();
}

// ---- Loading ----

std::optional<Plugin> loadPlugin(const std::string& path, std::string& error) {
  Plugin plugin;
  plugin.library = platform::openLibrary(path, error);
  // The call returns at once with error as openLibrary left it.
  if (!plugin.library) return std::nullopt;
  // The entry point takes no arguments and returns a factory handle.
  plugin.entryPoint = reinterpret_cast<CciFactory* (*)()>(
      platform::findSymbol(plugin.library, "lokGetParserFactory"));
  if (!plugin.entryPoint) {
    error = "no entry point lokGetParserFactory";
    return std::nullopt;
  }
  return plugin;
}

std::optional<LoadedClass> loadParserClass(const std::string& path, std::string_view className,
                                           std::string& error) {
  auto plugin = loadPlugin(path, error);
  if (!plugin) return std::nullopt;
  LoadedClass loaded;
  loaded.plugin = *plugin;
  // The entry point runs before the lookup below, so any classes it defines are already in the
  // registry when findParserClass searches it.
  loaded.factory = callEntryPoint(loaded.plugin);
  if (!loaded.factory) {
    error = "the entry point created no parser factory";
    return std::nullopt;
  }
  // The lookup covers the whole registry, not only the factory just returned. A class of that name
  // from a plug-in loaded earlier is found as well.
  loaded.parserClass = findParserClass(toText(className));
  if (!loaded.parserClass) {
    error = "no parser class \"" + std::string(className) + "\" was registered";
    return std::nullopt;
  }
  return loaded;
}

CciFactory* callEntryPoint(const Plugin& plugin) {
  return plugin.entryPoint();
}

void* findPluginSymbol(const Plugin& plugin, const char* name) {
  return platform::findSymbol(plugin.library, name);
}

}  // namespace tessplug
