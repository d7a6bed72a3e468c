#include "foundation/ObjectPoolBase.h"

const char* ObjectPoolBase::GetClassName() const { return "ObjectPoolBase"; }
