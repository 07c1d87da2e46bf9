<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
  xmlns:f="http://www.marrowfen.org/ns/1.0/function" exclude-result-prefixes="f">
<xsl:output method="xml" encoding="UTF-8"/>
<xsl:template match="/"><text><xsl:apply-templates select="//s"/></text></xsl:template>
<xsl:template match="s"><p><xsl:apply-templates select="w"/></p></xsl:template>
<xsl:template match="w"><w lemma="{f:headword(., @pos, '0')}" class="{f:headword(., @pos, '1')}"><xsl:value-of select="."/></w></xsl:template>
</xsl:stylesheet>
