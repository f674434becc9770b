#include "export/CorvaneSmpWriter.h"

#include "export/CorvaneRenderedProjectCleaner.h"

bool CorvaneSmpWriter::write (const juce::File& file,
                              const CorvaneProjectDocument::Data& project,
                              const juce::Array<RenderedRegion>& regions,
                              juce::String& error)
{
    return CorvaneProjectDocument::save (file, corvane::rendered_project_cleaner::makeRenderedProject (project, regions), error);
}
