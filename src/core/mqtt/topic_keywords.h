#pragma once

// The legend's keywords live with the topic file, so that the placeholder reading, which comes
// before the MQTT folder, knows them too.
#include "core/files/topic_keywords.h"
