/* emf2svg_helper IN.emf OUT.svg WIDTH HEIGHT: converts with libemf2svg.
   Exit 0 when the library reports success, 1 otherwise. */
#include <emf2svg.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  /* The size comes from seeking to the end and back. An empty file or a failed ftell gives n of 0
     or less and exits 1 before anything is allocated. */
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (n <= 0) return 1;
  char* data = malloc((size_t)n);
  if (!data || fread(data, 1, (size_t)n, f) != (size_t)n) return 1;
  fclose(f);
  /* Zeroing the options leaves every field not set below at 0. atof turns a width or height that
     is not a number into 0. */
  generatorOptions opt = {0};
  opt.nameSpace = (char*)"";
  opt.verbose = false;
  opt.emfplus = true;
  opt.svgDelimiter = true;
  opt.imgWidth = atof(argv[3]);
  opt.imgHeight = atof(argv[4]);
  char* svg = NULL;
  size_t svgLen = 0;
  int ok = emf2svg(data, (size_t)n, &svg, &svgLen, &opt);
  free(data);
  if (!ok || !svg) return 1;
  FILE* o = fopen(argv[2], "wb");
  if (!o) return 1;
  fwrite(svg, 1, svgLen, o);
  fclose(o);
  free(svg);
  return 0;
}
