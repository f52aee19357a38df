<?xml version="1.0" encoding="UTF-8"?>
<!-- HTML export detail page of one book, in the folder "details" below the index. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01 Transitional//EN"/>
  <xsl:param name="absolutelinks" select="false()"/>

  <xsl:template match="/">
    <xsl:variable name="book" select="bookinfo/booklist/book[1]"/>
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$book/mainsection"/></xsl:call-template></title>
        <link rel="stylesheet" type="text/css" href="exportdetails_item_standard.css"/>
      </head>
      <body>
        <div class="dim"><a href="../index.html">&#8592; All books</a></div>
        <br/>
        <xsl:apply-templates select="$book"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="book">
    <xsl:variable name="main" select="mainsection"/>
    <table cellspacing="0" cellpadding="10" width="100%">
      <tr>
        <xsl:if test="coverfront!=''">
          <td valign="top" width="240">
            <xsl:variable name="src"><xsl:call-template name="exportimage">
              <xsl:with-param name="path" select="coverfront"/><xsl:with-param name="kind" select="'f'"/>
              <xsl:with-param name="absolute" select="$absolutelinks"/><xsl:with-param name="prefix" select="'../'"/></xsl:call-template></xsl:variable>
            <img class="cover" src="{$src}" width="220" alt="Front cover"/>
            <xsl:if test="coverback!=''">
              <xsl:variable name="back"><xsl:call-template name="exportimage">
                <xsl:with-param name="path" select="coverback"/><xsl:with-param name="kind" select="'b'"/>
                <xsl:with-param name="absolute" select="$absolutelinks"/><xsl:with-param name="prefix" select="'../'"/></xsl:call-template></xsl:variable>
              <br/><br/><img class="cover" src="{$back}" width="110" alt="Back cover"/>
            </xsl:if>
          </td>
        </xsl:if>
        <td valign="top">
          <h1><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></h1>
          <xsl:if test="$main/subtitle!=''"><div class="subtitle"><xsl:value-of select="$main/subtitle"/></div></xsl:if>
          <xsl:if test="$main/credits/credit[role='Author']">
            <p>by <xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/></xsl:call-template></p>
          </xsl:if>
          <table cellspacing="0" cellpadding="2">
            <xsl:call-template name="othercredits"><xsl:with-param name="credits" select="$main/credits/credit"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Series'"/><xsl:with-param name="value" select="$main/series/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Publisher'"/><xsl:with-param name="value" select="publisher/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Publication Date'"/><xsl:with-param name="value" select="publicationdate/date"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Edition'"/><xsl:with-param name="value" select="edition/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Format'"/><xsl:with-param name="value" select="format/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Nr of Pages'"/><xsl:with-param name="value" select="$main/pagecount"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Language'"/><xsl:with-param name="value" select="language/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'ISBN'"/><xsl:with-param name="value" select="isbn"/></xsl:call-template>
            <xsl:if test="genres/genre">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Genre'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="list"><xsl:with-param name="items" select="genres/genre"/></xsl:call-template></td></tr>
            </xsl:if>
            <xsl:if test="$main/myrating!=''">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Rating'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="rating"><xsl:with-param name="value" select="$main/myrating"/></xsl:call-template></td></tr>
            </xsl:if>
          </table>
          <xsl:if test="$main/plot!=''"><div class="section">Plot</div><p><xsl:value-of select="$main/plot"/></p></xsl:if>
          <xsl:if test="sections/section">
            <div class="section">Contents</div>
            <ol><xsl:for-each select="sections/section"><li><xsl:call-template name="fulltitle"/>
              <xsl:if test="credits/credit[role='Author']"><span class="dim"> &#8212; <xsl:call-template name="people"><xsl:with-param name="credits" select="credits/credit[role='Author']"/></xsl:call-template></span></xsl:if></li></xsl:for-each></ol>
          </xsl:if>
          <xsl:if test="$main/notes!=''"><div class="section">Notes</div><p><xsl:value-of select="$main/notes"/></p></xsl:if>
        </td>
      </tr>
    </table>
  </xsl:template>
</xsl:stylesheet>
