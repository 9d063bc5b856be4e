#include "http/server/engine.h"
