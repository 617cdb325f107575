// Stand-in for the "Model" component until render/Model.h lands: a component that reads nothing.
#pragma once

#include "engine/GameFactory.h"

class Model : public SystemComponent {};
