// Application object of every other child-process type.
#pragma once

#include "client_app.h"

namespace browser {

class ClientAppOther : public ClientApp {
 public:
  ClientAppOther() {}

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
};

}  // namespace browser
