"use strict";
// Until the strip lands the main page shows only the mascot's circle.
