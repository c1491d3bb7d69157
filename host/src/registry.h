// The stand-in host's registry of factories and their parser classes, as
// the registration operations fill it (the public side is in host.h).
#ifndef TESSPLUG_REGISTRY_H
#define TESSPLUG_REGISTRY_H

#include "tessplug/testing.h"

namespace tessplug {

// What the registration operations do, under the registry's own lock:
// the factory of that name (made on first use), and a class defined in a
// factory (its table replaced when the name is defined again). False when
// the factory is not one the registry made.
CciFactory* registerFactory(TextView name);
bool defineParserClass(CciFactory* factory, TextView className, const ParserCallbackTable* table);

}  // namespace tessplug

#endif
