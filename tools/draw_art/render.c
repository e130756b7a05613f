/*
 * Draws the image named first on the command line over a grey checkerboard and saves the result as
 * a PNG at the second path.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    SDL_Surface* s = IMG_Load(argv[1]);
    if (!s) { fprintf(stderr, "load %s: %s\n", argv[1], IMG_GetError()); return 1; }
    /* composite over a checker so transparency shows */
    SDL_Surface* bg = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < s->h; y += 16) for (int x = 0; x < s->w; x += 16) {
        SDL_Rect r = {x, y, 16, 16};
        /* Tiles alternate with the parity of column plus row: (0,0) is dark, (16,0) light. */
        SDL_FillRect(bg, &r, ((x / 16 + y / 16) % 2) ? 0xFFCCCCCC : 0xFF999999);
    }
    SDL_BlitSurface(s, NULL, bg, NULL);
    IMG_SavePNG(bg, argv[2]);
    printf("%s %dx%d\n", argv[1], s->w, s->h);
    return 0;
}
