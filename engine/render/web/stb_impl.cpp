// The image reader and writer's code: on the desktop it comes from the
// system's library, on the web it is compiled in from the same headers.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO_WARNINGS
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
