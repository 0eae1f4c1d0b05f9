// The page's composition root: the demo handed to the page's glue, which the page's
// script then drives (host/web/glue.h).
#include "app/program.h"
#include "host/web/glue.h"

int main() {
    host::web::serve(app::program());
    return 0;
}
